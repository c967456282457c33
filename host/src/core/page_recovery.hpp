// When the web view's page process ends (a crash, the system's memory killer), the window must
// not stay on its last picture answering nothing: the page is loaded again and reads the stored
// vault. A page that ends again within a minute is not reloaded in a loop; the window says so and
// offers the reload instead.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumi::host {

enum class PageEndAnswer { Reload, Offer };

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kTooSoon{60};

  // What to do about an end at `now`: reload, unless the previous end was less than a minute ago.
  PageEndAnswer pageEnded(Clock::time_point now);

 private:
  std::optional<Clock::time_point> lastEnd_;
};

// The fragment that tells the reloaded page why it was loaded; the page shows its notice once
// and takes the fragment off its address.
inline constexpr std::string_view kReloadedFragment = "reloaded";

// `startAddress` with the fragment in place of any it had.
std::string reloadAddress(std::string_view startAddress);

// Where the offer is shown: an address of the asset origin that no asset answers.
std::string offerAddress(std::string_view assetOrigin);

// A page without scripts that says the window stopped twice within a minute and offers the
// start page again through a plain link.
std::string offerPage(std::string_view startAddress);

}  // namespace lumi::host
