#pragma once
// Local file URLs made from and read back into byte paths, so a file whose name is not
// UTF-8 survives a drag and a drop unchanged.

#include <QUrl>

#include <optional>
#include <string>

namespace desktop {

// file:// URL of an absolute or relative path (relative ones are made absolute first).
QUrl fileUrlOf(const std::string& path);
// The path of a local file URL, bytes as the file system has them; nothing for other URLs.
std::optional<std::string> pathOfUrl(const QUrl& url);

} // namespace desktop
