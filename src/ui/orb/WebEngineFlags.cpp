/*
 * Adds --renderer-process-limit=1 to Chromium's flags unless they already set that limit.
 */
#include "ui/orb/WebEngineFlags.h"

#include <QList>

namespace quillmark::orb {

QByteArray chromiumFlagsForOrbs(const QByteArray& flags)
{
    static const QByteArray limit = QByteArrayLiteral("--renderer-process-limit");
    // simplified() collapses whitespace, so split yields whole flags, and a longer flag name does
    // not count as the limit.
    for (const QByteArray& flag : flags.simplified().split(' ')) {
        if (flag == limit || flag.startsWith(limit + '='))
            return flags;
    }
    // For example, "  --foo " becomes "--foo --renderer-process-limit=1".
    QByteArray result = flags.trimmed();
    if (!result.isEmpty())
        result += ' ';
    return result + limit + "=1";
}

} // namespace quillmark::orb
