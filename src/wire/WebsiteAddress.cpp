/*
 * Builds website page addresses from the build-time root, trimming trailing slashes so that the
 * joins never double them.
 */
#include "wire/WebsiteAddress.h"

namespace quillmark::website {

QString root()
{
    QString address = QStringLiteral(QUILLMARK_WEBSITE_URL);
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QString accountPage()
{
    return root() + QStringLiteral("/account");
}

QString topupPage()
{
    return root() + QStringLiteral("/topup");
}

} // namespace quillmark::website
