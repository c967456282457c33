/*
 * Checks what happens after a page ends: PageRecovery answers with a reload or an offer, and the
 * free functions build the addresses and the page for each. Time is passed in, so no test has to
 * wait.
 */
#include <gtest/gtest.h>

#include "page_recovery.hpp"

using namespace lumi::host;
using namespace std::chrono_literals;

TEST(PageRecovery, ReloadsUnlessThePageEndedLessThanAMinuteBefore) {
  PageRecovery r;
  const auto t0 = PageRecovery::Clock::time_point{} + 1h;
  struct Step {
    std::chrono::milliseconds at;
    PageEndAnswer answer;
  };
  // Each end is judged against the one before it, offered or not.
  const Step steps[] = {
      {0ms, PageEndAnswer::Reload},      {59'999ms, PageEndAnswer::Offer}, {90s, PageEndAnswer::Offer},
      {150s, PageEndAnswer::Reload},     {151s, PageEndAnswer::Offer},     {212s, PageEndAnswer::Reload},
  };
  // One object sees all steps in order. The end at 90 s is offered because it comes 30.001 s after
  // the one at 59.999 s, though the last reload was at 0. At 150 s exactly 60 s have passed, which
  // is enough to reload.
  for (const auto& s : steps) EXPECT_EQ(r.pageEnded(t0 + s.at), s.answer) << s.at.count();
}

TEST(PageRecovery, TheReloadAddressCarriesOneFragment) {
  EXPECT_EQ(reloadAddress("lumivarrent://localhost/index.html"), "lumivarrent://localhost/index.html#reloaded");
  // An old fragment is replaced, not added to, so repeated reloads do not lengthen the address.
  EXPECT_EQ(reloadAddress("lumivarrent://localhost/index.html#reloaded"), "lumivarrent://localhost/index.html#reloaded");
  EXPECT_EQ(reloadAddress("lumivarrent://localhost/index.html#x"), "lumivarrent://localhost/index.html#reloaded");
}

TEST(PageRecovery, TheOfferLinksToTheStartPageAndRunsNoScript) {
  const std::string page = offerPage("lumivarrent://localhost/index.html");
  EXPECT_NE(page.find(R"(href="lumivarrent://localhost/index.html">Reload</a>)"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The quote would close the href and let the rest in as markup, so the address must be escaped
  // before it goes into the page.
  const std::string odd = offerPage(R"(lumivarrent://localhost/a"><script>x</script>)");
  EXPECT_EQ(odd.find("<script"), std::string::npos);
  EXPECT_NE(odd.find("a&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(offerAddress("lumivarrent://localhost"), "lumivarrent://localhost/stopped");
}
