/*
 * Sends addresses to one replaceable, program-wide opener, or to the desktop while that is empty.
 */
#include "platform/browser.h"

#include <QDesktopServices>
#include <utility>

namespace fragtally::platform {
namespace {

std::function<bool(const QUrl&)>& Opener() {
  // Built on first call, so static initializers elsewhere can use it.
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

}  // namespace

bool OpenInBrowser(const QUrl& url) {
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

void SetBrowserOpener(std::function<bool(const QUrl&)> opener) { Opener() = std::move(opener); }

}  // namespace fragtally::platform
