#pragma once
// Opening a page in the user's web browser, with a seam for tests: a test
// installs an opener that receives the address instead of the desktop.

#include <QUrl>
#include <functional>

namespace fragtally::platform {

// Opens url with the desktop's handler (the browser for a web page); false
// when none took it.
bool OpenInBrowser(const QUrl& url);

// While an opener is installed, OpenInBrowser hands it the address and
// returns its answer. Pass an empty function to restore the desktop's.
void SetBrowserOpener(std::function<bool(const QUrl&)> opener);

}  // namespace fragtally::platform
