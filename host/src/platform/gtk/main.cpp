// GTK 3 + WebKitGTK binding: one window, its web view, the asset and IPC
// schemes, file drops, the open dialog and the run loop. All decisions are in
// the host core; this file only translates.
#include <dirent.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_server.hpp"
#include "config.hpp"
#include "downloads.hpp"
#include "embedded_assets.hpp"
#include "instance.hpp"
#include "ipc.hpp"
#include "page_recovery.hpp"
#include "page_scripts.hpp"
#include "rendering.hpp"

using namespace lumi::host;

namespace {

// The exit status of a start that ends through fail; a start that hands over to another window
// ends with 0.
constexpr int kStartupFailure = 101;

// Does not return, so the code after a call can rely on the step that was checked:
// buildContextOnThread and claimProfile count on that.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(kStartupFailure);
}

// WebKit hands GTK a title's text once the pointer's move has reached the page: for a move and a
// click made at once that is after the press, and GTK then shows the control's tooltip over the
// dialog or menu the click opened. As for GTK's own widgets: after a press, no tooltip until the
// pointer moves again.
bool gPressedSinceMotion = false;

// Returns FALSE, as the motion handler does, so the event goes on to WebKit and the page still
// gets its click.
gboolean onViewPress(GtkWidget*, GdkEvent*, gpointer) {
  gPressedSinceMotion = true;
  return FALSE;
}

gboolean onViewMotion(GtkWidget*, GdkEvent*, gpointer) {
  gPressedSinceMotion = false;
  return FALSE;
}

// Connected handlers run before the widget's own, so stopping the emission keeps WebKit from
// supplying the text; returning FALSE alone would pass the question on to it.
gboolean onViewQueryTooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  if (gPressedSinceMotion) g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

// Runs `fn` on the main loop's thread (at once when already there).
void onMain(std::function<void()> fn) {
  // The function lives on the heap as it may run after onMain has returned. GLib calls the destroy
  // function once it is done with the source, also when that is removed without having run, so the
  // memory is freed in both cases.
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct Host;

// The host core's calls into GTK and WebKit. evalScript and showOpenDialog move their work to the
// main thread and the task given to runAfter runs there, so a worker may use them.
class GtkServices final : public HostServices {
 public:
  explicit GtkServices(Host& host) : host_(host) {}
  // Nobody joins the thread, so the task must own what it uses or know that it outlives the
  // thread. An exception that leaves the task ends the process.
  void runOnWorker(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
  void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
  void showOpenDialog(const std::string& windowLabel, const OpenDialogRequest& request,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override;
  std::string openUrl(const std::string& url) override;
  void evalScript(const std::string& webviewLabel, const std::string& script) override;
  void logError(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
  DownloadFolder downloadFolder() override;

 private:
  Host& host_;
};

// The state of one file drag, set back to its defaults when the drag ends. active comes with the
// first motion, announced when the paths have arrived and dragEnter was raised, dropping with the
// drop. dragOver and dragLeave are sent to the core only after dragEnter.
struct DragState {
  bool active = false;     // a file drag is over the view
  bool dropping = false;
  bool announced = false;  // drag-enter raised
  // The timer that holds back a leave; 0 when none is pending.
  guint leaveSource = 0;
  DragPosition position;
};

// What lives as long as the process. bridge is given references to ctx and services, so it is
// created after them; members are destroyed in reverse order, so it also goes before them.
struct Host {
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<InstanceServer> instance;  // this process holds the profile
  std::unique_ptr<GtkServices> services;
  std::unique_ptr<HostBridge> bridge;
  GtkWidget* window = nullptr;
  // Null until the view is built and again once the window is destroyed; work that was queued for
  // the view tests it first.
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bool automation = false;
  DragState drag;
  std::string lastPickFolder;  // where the next open dialog starts
  // Both answers to an ended page process lead back to this address.
  std::string startAddress;
  PageRecovery recovery;
};

// The callbacks GTK and WebKit call are plain functions and reach the host through this pointer.
// run sets it before anything is connected.
Host* gHost = nullptr;

// ---- schemes --------------------------------------------------------------

// The body moves into the stream rather than being copied: a file read for the
// page is held once.
GBytes* takeBytes(std::vector<uint8_t>&& body) {
  // The bytes point into the vector, so the free function gets the vector itself and not its data
  // pointer.
  auto* owned = new std::vector<uint8_t>(std::move(body));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, owned);
}

void finishRequest(WebKitURISchemeRequest* request, HttpResponse&& r) {
  // Read before the body is moved out, as the vector left behind no longer tells the length.
  const gint64 length = gint64(r.body.size());
  GBytes* bytes = takeBytes(std::move(r.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, guint(r.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) {
    // The content type is a property of WebKit's response as well as a header, so it is set in
    // both places. Header names are compared without regard to case.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes over the headers, so they are not released here, unlike the response, the
  // stream and the bytes, of which this function holds its own references.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onAssetRequest(WebKitURISchemeRequest* request, gpointer) {
  // Answered before the handler returns, so no extra reference on the request is needed, unlike
  // for IPC calls.
  finishRequest(request, serveAssetRequest(*gHost->ctx, webkit_uri_scheme_request_get_uri(request)));
}

// Copies address, method, headers and body out of WebKit's request, so the core works without
// WebKit's types. A missing method counts as GET.
HttpRequest toHttpRequest(WebKitURISchemeRequest* request) {
  HttpRequest r;
  r.url = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        h, [](const char* name, const char* value, gpointer data) {
          static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &r.headers);
  }
  // One byte past the cap is enough for the core to refuse the body; the rest
  // is never read.
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    // The cap depends on the command in the address. The buffer starts at 65536 bytes and grows to
    // twice what has been read, 131072 after a full first read, but not past the cap plus one. A
    // read may bring fewer bytes than asked for, so length counts the real ones. 0 is the end and
    // a negative value an error; both stop the loop with what has come so far.
    const size_t limit = requestBodyLimit(ipcCommandOf(r.url)) + 1;
    size_t length = 0;
    while (length < limit) {
      r.body.resize(std::min(limit, std::max<size_t>(length * 2, 65536)));
      gssize n = g_input_stream_read(body, r.body.data() + length, r.body.size() - length, nullptr, nullptr);
      if (n <= 0) break;
      length += size_t(n);
    }
    // Cuts off the part of the buffer that no read has filled.
    r.body.resize(length);
    g_object_unref(body);
  }
  return r;
}

void onIpcRequest(WebKitURISchemeRequest* request, gpointer) {
  if (!webkit_uri_scheme_request_get_web_view(request)) {
    HttpResponse r;
    r.status = 500;
    setHeader(r.headers, "Content-Type", "text/plain");
    // The page and the IPC scheme are different origins, so without this header the page could not
    // read the text.
    setHeader(r.headers, "Access-Control-Allow-Origin", "*");
    r.body = toBytes("failed to acquire webview reference");
    finishRequest(request, std::move(r));
    return;
  }
  HttpRequest http = toHttpRequest(request);
  // Keeps the request alive for an answer that comes after this handler has returned. For Later
  // the callback gives the reference back once it has finished the request; the other two kinds
  // finish it here and release it at the end.
  g_object_ref(request);
  IpcReply reply = gHost->bridge->handleIpcRequest(http, CallSource{}, [request](HttpResponse r) {
    // The answer may come from a worker, while WebKit's objects have to be used on the main
    // thread. The inner function is mutable so that the body can be moved on and not copied.
    onMain([request, r = std::move(r)]() mutable {
      finishRequest(request, std::move(r));
      g_object_unref(request);
    });
  });
  switch (reply.kind) {
    case IpcReply::Kind::Later:
      return;
    case IpcReply::Kind::Now:
      finishRequest(request, std::move(reply.response));
      break;
    case IpcReply::Kind::Drop: {
      // Finished at once, so a flood of such calls holds nothing; a failed
      // load gives the page no status, header or body to read.
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      break;
    }
  }
  g_object_unref(request);
}

// The second way in for a call, used by the page after fetch to the IPC scheme has failed. The
// page posts one JSON text, so a value of another type is ignored. The view's present address goes
// along, as an empty text when it has none.
void onChannelMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  const char* uri = webkit_web_view_get_uri(gHost->view);
  gHost->bridge->handleChannelMessage(text, uri ? uri : "", CallSource{});
  g_free(text);
}

// ---- services ---------------------------------------------------------------

void GtkServices::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  // The task runs on the main loop whichever thread asks for it. Even a delay of 0 waits for a
  // turn of the loop, which onWebProcessTerminated relies on to get out of the view's own
  // notification.
  auto* heap = new std::function<void()>(std::move(task));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkServices::evalScript(const std::string&, const std::string& script) {
  // The script is copied into the function, as it may run after the caller's text is gone. The
  // view is tested when the function runs, since the window may have been destroyed in between.
  // Neither the result nor an error of the script is asked for.
  onMain([this, script] {
    if (host_.view) webkit_web_view_evaluate_javascript(host_.view, script.c_str(), gssize(script.size()), nullptr,
                                                        nullptr, nullptr, nullptr, nullptr);
  });
}

// An empty text means success, any other text is the error. The fallback text covers a failure for
// which GTK left no error, and g_clear_error accepts that case.
std::string GtkServices::openUrl(const std::string& url) {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(GTK_WINDOW(host_.window), url.c_str(), GDK_CURRENT_TIME, &error)) return "";
  std::string text = error ? error->message : "failed to open " + url;
  g_clear_error(&error);
  return text;
}

// The XDG download folder; where none is set, the one xdg-user-dirs would make.
DownloadFolder GtkServices::downloadFolder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string home = g_get_home_dir();
  std::string path = xdg && *xdg ? xdg : home + "/Downloads";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The last part of the home folder's path would be the account's name, so ~ stands in for it.
  // Another folder gives its own last part: /data/Downloads gives Downloads.
  if (path == home) return {path, "~"};
  gchar* base = g_path_get_basename(path.c_str());
  DownloadFolder folder{path, base};
  g_free(base);
  return folder;
}

// A signal handler gets one data pointer, so the callback travels in this struct. The response
// handler takes it back and frees it.
struct DialogTask {
  std::function<void(std::optional<std::vector<std::string>>)> done;
};

// Names without an extension: a 3DS save manager's "main", among others.
gboolean lacksExtensionRule(const GtkFileFilterInfo* info, gpointer) {
  // GTK may have no display name for an entry; this rule then does not match it.
  return info->display_name && lacksExtension(info->display_name);
}

// Shows the file dialog and reports through `done` on the main thread. The call does not wait for
// the user, so the request is copied and `done` moved into the function that opens the dialog.
void GtkServices::showOpenDialog(const std::string&, const OpenDialogRequest& request,
                                 std::function<void(std::optional<std::vector<std::string>>)> done) {
  onMain([this, request, done = std::move(done)]() mutable {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title ? request.title->c_str() : nullptr, GTK_WINDOW(host_.window),
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    gtk_file_chooser_set_create_folders(chooser, request.canCreateDirectories);
    bool first = true;
    for (const auto& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& ext : f.extensions) {
        // An empty extension stands for names without one, which a glob pattern cannot express, so
        // a function tests the name. The rules of one filter add up: a file is shown when one of
        // them matches.
        if (ext.empty()) gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, lacksExtensionRule, nullptr, nullptr);
        else gtk_file_filter_add_pattern(filter, filterPattern(ext).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
      // The first filter of the request is the one in force when the dialog opens.
      if (first) gtk_file_chooser_set_filter(chooser, filter);
      first = false;
    }
    if (request.defaultPath) {
      // An existing folder is opened; any other path is taken as a file to select, in the folder
      // that holds it.
      if (g_file_test(request.defaultPath->c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, request.defaultPath->c_str());
      else
        gtk_file_chooser_set_filename(chooser, request.defaultPath->c_str());
    } else {
      // The folder of the last pick, else home: the chooser's own start, its recent files, holds
      // no save a player has not opened yet and ignores the filters.
      const std::string& last = host_.lastPickFolder;
      bool there = !last.empty() && g_file_test(last.c_str(), G_FILE_TEST_IS_DIR);
      gtk_file_chooser_set_current_folder(chooser, there ? last.c_str() : g_get_home_dir());
    }
    auto* task = new DialogTask{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       std::unique_ptr<DialogTask> task(static_cast<DialogTask*>(data));
                       // Stays without a value unless the dialog was accepted, which is how the
                       // callback tells a cancel from a pick.
                       std::optional<std::vector<std::string>> chosen;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         chosen.emplace();
                         // The list and the names in it belong to the caller: each name is freed
                         // in the loop, the list after it.
                         GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         for (GSList* l = names; l; l = l->next) {
                           chosen->emplace_back(static_cast<char*>(l->data));
                           g_free(l->data);
                         }
                         g_slist_free(names);
                         if (!chosen->empty()) {
                           // For a picked folder this is its parent, so the next dialog shows that
                           // folder among its neighbours.
                           gchar* folder = g_path_get_dirname(chosen->front().c_str());
                           gHost->lastPickFolder = folder;
                           g_free(folder);
                         }
                       }
                       // The dialog is still inside the key or click that answered it: freed
                       // now, GTK would go on delivering that event to a destroyed window.
                       g_idle_add(+[](gpointer dialog) -> gboolean {
                         g_object_unref(dialog);
                         return G_SOURCE_REMOVE;
                       }, d);
                       // Called once lastPickFolder is set, so a dialog opened from within the
                       // callback already starts there.
                       task->done(std::move(chosen));
                     }),
                     task);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

// ---- file drops -------------------------------------------------------------

GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag can offer its data in several formats, and a list of addresses among them is enough. The
// format does not tell what the addresses are, so a dragged web link passes here and drops out
// when the paths are read.
bool carriesFiles(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uriListAtom()) return true;
  return false;
}

// GTK counts in logical pixels and the core is given device pixels: at a scale factor of 2, (100,
// 40) becomes (200, 80).
DragPosition physical(GtkWidget* widget, gint x, gint y) {
  double scale = gtk_widget_get_scale_factor(widget);
  return {x * scale, y * scale};
}

// The id is cleared along with the timer, since GLib complains about removing a source that is
// gone.
void cancelPendingLeave() {
  if (gHost->drag.leaveSource) g_source_remove(gHost->drag.leaveSource);
  gHost->drag.leaveSource = 0;
}

// The first motion marks the drag active and asks for its data; the paths come later, in
// onDragDataReceived, which raises dragEnter. Until then a motion only stores the position, so the
// core gets no dragOver before dragEnter. Returning FALSE leaves the drag to WebKit.
gboolean onDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  // Drags that start in the page (a vault entry onto a box tab) stay the page's.
  if (gtk_drag_get_source_widget(context) || !carriesFiles(context)) return FALSE;
  DragState& d = gHost->drag;
  // A new motion shows that the leave before it was not the end of the drag.
  cancelPendingLeave();
  d.position = physical(widget, x, y);
  if (!d.active) {
    d.active = true;
    d.announced = false;
    gtk_drag_get_data(widget, context, uriListAtom(), time);
  } else if (d.announced) {
    gHost->bridge->dragOver(d.position);
  }
  // A handler that returns TRUE has to give the source a status; this one offers a copy.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void onDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer) {
  DragState& d = gHost->drag;
  if (!d.active || d.dropping) return;
  // GTK sends a leave just before a drop; only a leave not followed by one counts.
  cancelPendingLeave();
  // The leave waits 30 ms. A drop or another motion within that time removes the timer; otherwise
  // the drag is over, the core is told if it had heard of it, and the state is reset.
  d.leaveSource = g_timeout_add(
      30,
      [](gpointer) -> gboolean {
        DragState& s = gHost->drag;
        // This source ends with the return below, so its id must not be left for
        // cancelPendingLeave to remove.
        s.leaveSource = 0;
        if (s.active && !s.dropping) {
          if (s.announced) gHost->bridge->dragLeave();
          s = DragState{};
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  DragState& d = gHost->drag;
  if (!d.active) return FALSE;
  cancelPendingLeave();
  // The paths of the first answer are not kept, so the data is asked for again below. The flag
  // tells onDragDataReceived to treat the answer as the drop, and keeps a leave from resetting the
  // state before it comes.
  d.dropping = true;
  d.position = physical(widget, x, y);
  gtk_drag_get_data(widget, context, uriListAtom(), time);
  return TRUE;
}

// Takes the answers to both requests: the one made by the first motion leads to dragEnter, the one
// made by the drop to dragDrop and the end of the drag. Data that arrives while no file drag is
// active is left to WebKit.
void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint time, gpointer) {
  DragState& d = gHost->drag;
  if (!d.active) return;
  // Keeps the view's own handler from working on the same data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  // An address that is no local file, such as a web link, gives no path and is skipped.
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u)
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    g_strfreev(uris);
  }
  if (d.dropping) {
    if (!paths.empty()) gHost->bridge->dragDrop(paths, d.position);
    // Ends the drag for its source, also when no path came, which is then reported as a failure.
    // The FALSE says that the source should not delete the data, as it would after a move.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    d = DragState{};
    return;
  }
  // A list without a usable path leaves the drag unannounced, so no dragOver or dragLeave follows
  // for it.
  if (!d.announced && !paths.empty()) {
    d.announced = true;
    gHost->bridge->dragEnter(paths, d.position);
  }
}

// ---- the web view's own downloads ---------------------------------------------

// A download the page starts with a link lands in the download folder too, under a free name,
// and WebKit is told never to replace a file.
gboolean onDecideDestination(WebKitDownload* download, const gchar* suggested, gpointer) {
  DownloadFolder folder = gHost->services->downloadFolder();
  // WebKit may have no name to suggest; downloadNameFrom then gets an empty text. The result has
  // no value when no name could be had.
  auto name = freeDownloadName(folder.path, downloadNameFrom(suggested ? suggested : ""));
  if (!name) {
    // Returning TRUE after the cancel tells WebKit that the question is settled, so it does not
    // choose a place of its own.
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* path = g_build_filename(folder.path.c_str(), name->c_str(), nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path);
  g_free(path);
  return TRUE;
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
}

// ---- window -----------------------------------------------------------------

std::string dataDirectory(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base = xdg && *xdg ? xdg : std::string(g_get_home_dir()) + "/.local/share";
  return base + "/" + identifier;
}

// The launcher's id for this start: its activation token on Wayland, its startup-notification id
// on X11. Either carries the time of the click, which lets the first window take the focus.
PresentRequest thisStart() {
  // The first variable that is set and not empty wins, so the Wayland token goes before the X11
  // id. A start from a terminal often has neither and gives an empty request.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* id = std::getenv(name); id && *id) return {id};
  return {};
}

// A later start on this profile asked for the window.
bool presentMainWindow(const PresentRequest& request) {
  // False tells the caller that there was no window to bring forward.
  if (!gHost->window) return false;
  GtkWindow* window = GTK_WINDOW(gHost->window);
  // Ends the launcher's startup notification of the start that handed over.
  if (!request.startupId.empty()) gtk_window_set_startup_id(window, request.startupId.c_str());
  // Window managers use this time to judge whether the window may take the focus, so the time of
  // the request's id is passed on.
  gtk_window_present_with_time(window, startupIdTime(request.startupId));
  std::fprintf(stderr, "lumivarrent: a second start on this profile brought this window to the front\n");
  return true;
}

// One window per profile: a start that finds the profile open hands over to that window and
// ends here, before any display or web view is opened.
void claimProfile(Host& host) {
  InstanceClaim claim = claimInstance(dataDirectory(host.ctx->config.identifier), thisStart());
  // The first two outcomes end the process. The other two go on with the start: a message is then
  // only a note for the log, and the server may be missing, which serveLaterStarts checks.
  switch (claim.outcome) {
    case InstanceClaim::Outcome::HandedOver:
      std::fprintf(stderr, "lumivarrent: this profile is open in another window; brought it to the front\n");
      std::exit(0);
    case InstanceClaim::Outcome::NoAnswer:
      fail("fatal: " + claim.message);
    case InstanceClaim::Outcome::Unguarded:
    case InstanceClaim::Outcome::First:
      if (!claim.message.empty()) std::fprintf(stderr, "lumivarrent: %s\n", claim.message.c_str());
      host.instance = std::move(claim.server);
  }
}

void serveLaterStarts(Host& host) {
  if (!host.instance || host.instance->listenFd() < 0) return;
  // The requests are served from the main loop, so presentMainWindow can use GTK directly.
  // G_SOURCE_CONTINUE keeps the watch in place for the next start.
  g_unix_fd_add(host.instance->listenFd(), G_IO_IN, [](gint, GIOCondition, gpointer) -> gboolean {
    gHost->instance->serveOne(presentMainWindow);
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

// Only the embedded pages ever load in the window, in any frame; the
// application opens other addresses through the opener command.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Responses follow WebKit's default, as their address was judged when the navigation began. They
  // have to leave before the cast below, which fits only the decisions about navigations and new
  // windows.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && isAssetAddress(uri)) return FALSE;
  // Requests for a new window end here whatever their address, as do navigations without an
  // address or to one outside the assets. TRUE tells WebKit that the decision has been made.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page's process ended: the window would keep its last picture and answer nothing. The view
// is still inside its own notification, so the next load starts from the main loop.
void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  const bool memory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  // Asked exactly once for each end, since the question itself records the time; asking twice
  // would turn the second answer into an Offer.
  const PageEndAnswer answer = gHost->recovery.pageEnded(PageRecovery::Clock::now());
  std::fprintf(stderr, "lumivarrent: the page's process ended (%s); %s\n", memory ? "out of memory" : "it crashed",
               answer == PageEndAnswer::Reload ? "loading the page again" : "it ended twice within a minute, offering a reload");
  gHost->services->runAfter(std::chrono::milliseconds(0), [answer] {
    // The window can be closed before this runs.
    if (!gHost->view) return;
    if (answer == PageEndAnswer::Reload) {
      webkit_web_view_load_uri(gHost->view, reloadAddress(gHost->startAddress).c_str());
    } else {
      // The page is handed over as text, so no asset has to exist for it. Its address lies in the
      // asset origin, as does the start address its link leads to.
      webkit_web_view_load_html(gHost->view, offerPage(gHost->startAddress).c_str(), offerAddress(kAssetOrigin).c_str());
    }
  });
}

// An automation session drives the one view there is instead of opening another. WebKit expects
// that view to have been created as controlled by automation, which createMainWindow sees to.
WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer) { return gHost->view; }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, gHost->ctx->package.name.c_str());
  const SemVer& v = gHost->ctx->package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), nullptr);
}

// Keeps an unset variable apart from an empty one. The result points into the environment and
// holds only as long as the variable is not changed.
std::optional<std::string_view> envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string_view>(v) : std::nullopt;
}

// A render node this user can open: without one, Mesa's GL is software (llvmpipe).
bool hasGpuRenderNode() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    // Opening the node is the test, since it may exist while its permissions keep this user out.
    // The first one that opens is enough, and it is closed again at once.
    int fd = open((std::string("/dev/dri/") + e->d_name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

RenderingChoice renderingForThisMachine() {
  return chooseRendering(envValue("LUMIVARRENT_COMPOSITING"),
                         {.renderNode = hasGpuRenderNode(), .softwareGlForced = forcesSoftwareGl(envValue("LIBGL_ALWAYS_SOFTWARE"))});
}

// Builds the window, the web context with its schemes, the page's scripts and then the view, and
// starts the first load near the end. The order matters: the view takes the context and the
// content manager as it is created, and scripts, schemes and handlers have to be in place before
// the load, or the page would start without its bridge.
void createMainWindow(Host& host, const WindowConfig& w) {
  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(host.window);
  gtk_window_set_title(window, w.title.c_str());
  gtk_window_set_default_size(window, int(w.width), int(w.height));
  GdkGeometry hints{};
  hints.min_width = int(w.minWidth);
  hints.min_height = int(w.minHeight);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, w.resizable);
  gtk_window_set_deletable(window, w.closable);
  gtk_window_set_decorated(window, w.decorations);
  if (w.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  const WindowIcon& icon = host.ctx->defaultIcon;
  // The pixbuf trusts the sizes it is given and would read past a shorter buffer. With four bytes
  // per pixel, a 32 by 32 icon needs 32 * 32 * 4 = 4096 bytes; an icon that does not match is left
  // out.
  if (icon.width && icon.rgba.size() == size_t(icon.width) * icon.height * 4) {
    // The pixels are not copied. They stay in the context, which the host holds until the process
    // ends.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                 int(icon.height), int(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  g_signal_connect(host.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     // Scripts and reloads that are still queued then find no view and do nothing.
                     gHost->view = nullptr;
                     gtk_main_quit();
                   }),
                   nullptr);

  std::string dir = dataDirectory(host.ctx->config.identifier);
  std::string cache = std::string(g_get_user_cache_dir()) + "/" + host.ctx->config.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dir.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  host.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_signal_connect(host.context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
  // A session can start only on a context that allows automation, and the view below has to carry
  // the matching property.
  if (host.automation) {
    webkit_web_context_set_automation_allowed(host.context, TRUE);
    g_signal_connect(host.context, "automation-started", G_CALLBACK(onAutomationStarted), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The key and the bridge go only into documents of the asset origin.
  const std::string assetPages = std::string(kAssetOrigin) + "/*";
  const char* allowList[] = {assetPages.c_str(), nullptr};
  for (const auto& source : pageScripts(host.bridge->invokeKey(), "linux")) {
    // Injected at document start, the scripts run before the page's own, and a nested frame gets
    // neither key nor bridge. The loop adds them in the order of pageScripts, on which they
    // depend.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  std::string signal = std::string("script-message-received::") + kChannelName;
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onChannelMessage), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kChannelName);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(host.context);
  for (const char* scheme : {kAssetScheme, kIpcScheme}) {
    // Secure keeps content of these schemes from being treated as mixed content. CORS lets the
    // page send fetch requests from the asset origin to the IPC scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(host.context, kAssetScheme, onAssetRequest, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(host.context, kIpcScheme, onIpcRequest, nullptr, nullptr);

  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, which is why the general g_object_new is used.
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context, "user-content-manager",
                                           content, "is-controlled-by-automation", host.automation, nullptr));
  // The view holds its own reference to the content manager from here on.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(host.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  const RenderingChoice rendering = renderingForThisMachine();
  webkit_settings_set_hardware_acceleration_policy(settings, rendering.mode == RenderingMode::Direct
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  std::fprintf(stderr, "lumivarrent: rendering %s\n", rendering.reason.c_str());
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  // When the page closes itself the window goes too, and its destroy handler then ends the main
  // loop.
  g_signal_connect(host.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) {
                     if (gHost->window) gtk_widget_destroy(gHost->window);
                   }),
                   nullptr);
  // These three work together through gPressedSinceMotion: a press blocks tooltips and a motion
  // allows them again.
  g_signal_connect(host.view, "button-press-event", G_CALLBACK(onViewPress), nullptr);
  g_signal_connect(host.view, "motion-notify-event", G_CALLBACK(onViewMotion), nullptr);
  g_signal_connect(host.view, "query-tooltip", G_CALLBACK(onViewQueryTooltip), nullptr);
  // The four handlers share one DragState and belong together: drag-motion opens the sequence, and
  // the others ignore a drag it has not marked active.
  if (w.dragDropEnabled) {
    GtkWidget* v = GTK_WIDGET(host.view);
    g_signal_connect(v, "drag-motion", G_CALLBACK(onDragMotion), nullptr);
    g_signal_connect(v, "drag-leave", G_CALLBACK(onDragLeave), nullptr);
    g_signal_connect(v, "drag-drop", G_CALLBACK(onDragDrop), nullptr);
    g_signal_connect(v, "drag-data-received", G_CALLBACK(onDragDataReceived), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  // Stored before the load, since the recovery needs it from the moment a page process can end.
  host.startAddress = std::string(kAssetOrigin) + "/" + w.url;
  webkit_web_view_load_uri(host.view, host.startAddress.c_str());
  gtk_widget_show_all(host.window);
}

// The context is built on a thread with a large stack, as its builder may be
// one long straight-line function.
std::unique_ptr<AppContext> buildContextOnThread() {
  // Lives on this function's stack and is shared with the thread. This works because of the join
  // below: nothing here reads it, and the function does not return, before the thread has ended.
  struct Job {
    std::unique_ptr<AppContext> ctx;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 8u << 20 is 8388608 bytes, or 8 MiB. The size has to be set before the thread is created.
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  auto body = +[](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    pthread_setname_np(pthread_self(), "app-context");
    // An exception that left the thread's function would end the process without the message
    // below. Its text is carried back instead, and ctx stays null as the sign of failure.
    try {
      j->ctx = std::make_unique<AppContext>(buildAppContext(embeddedAssetTable(), embeddedWindowIcon()));
    } catch (const std::exception& e) {
      j->error = e.what();
    }
    return nullptr;
  };
  // fail does not return, so the join below has a thread to wait for.
  if (pthread_create(&thread, &attr, body, &job) != 0) fail("fatal: unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.ctx) fail("creating the application context failed: " + job.error);
  return std::move(job.ctx);
}

// Starts the host step by step: key, context, claim on the profile, services and bridge, then GTK,
// the assets and the window. Each step uses what the ones before it made, and a start that hands
// over ends at the claim, so it works without a display.
[[noreturn]] void run(int argc, char** argv) {
  // Static, so that gHost and the references held by services and bridge stay valid while the
  // process exits.
  static Host host;
  gHost = &host;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) host.automation = true;
  // The argument at any position or the variable set to exactly 1 turns automation on; another
  // value does not turn it off.
  if (const char* env = std::getenv("LUMIVARRENT_AUTOMATION"); env && std::strcmp(env, "1") == 0)
    host.automation = true;

  std::string key;
  try {
    // The bridge gets this key below, and createMainWindow takes it from the bridge for the page's
    // scripts, so both sides hold the same value.
    key = makeInvokeKey();
  } catch (const std::exception& e) {
    fail(std::string("fatal: running the application failed: ") + e.what());
  }
  host.ctx = buildContextOnThread();
  claimProfile(host);
  host.services = std::make_unique<GtkServices>(host);
  host.bridge = std::make_unique<HostBridge>(*host.ctx, *host.services, key);

  // GTK is shown the program name alone, so it does not look at the host's own arguments.
  int gtkArgc = 1;
  if (!gtk_init_check(&gtkArgc, &argv)) fail("fatal: running the application failed: cannot open the display");
  // Goes before the windows, as creating one already starts to load a page from the assets.
  host.ctx->assets->setup();
  for (const auto& w : host.ctx->config.windows)
    if (w.create) createMainWindow(host, w);
  // Goes after the windows, as presentMainWindow has nothing to show before one exists.
  serveLaterStarts(host);
  // Returns once the window's destroy handler has called gtk_main_quit.
  gtk_main();
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) { run(argc, argv); }
