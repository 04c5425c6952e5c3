/*
 * Produces the random values of a PKCE authorization request, using the system's cryptographically
 * secure generator, and encodes them as base64url without padding so they can go into URLs
 * unescaped.
 */
#include "backend/auth/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace quillmark::pkce {

namespace {

QByteArray randomUrlSafe(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QByteArray makeVerifier()
{
    return randomUrlSafe(48); // 64 characters
}

QByteArray challengeFor(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray makeState()
{
    // 24 random bytes encode to 32 base64url characters.
    return randomUrlSafe(24);
}

} // namespace quillmark::pkce
