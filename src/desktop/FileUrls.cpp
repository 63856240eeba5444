#include "desktop/FileUrls.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace desktop {

namespace {

    std::string absolute(const std::string& path)
    {
        if (!path.empty() && path.front() == '/')
            return path;
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        return std::string(cwd ? cwd.get() : "") + "/" + path;
    }

} // namespace

QUrl fileUrlOf(const std::string& path)
{
    // Percent-encoding the bytes themselves keeps names that are not UTF-8 intact.
    const QByteArray bytes = QByteArray::fromStdString(absolute(path));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

std::optional<std::string> pathOfUrl(const QUrl& url)
{
    if (!url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    const QByteArray path
        = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

} // namespace desktop
