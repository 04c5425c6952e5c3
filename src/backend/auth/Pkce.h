#pragma once

#include <QByteArray>
#include <QString>

namespace quillmark::pkce {

/// A fresh code verifier: 64 random characters from the unreserved set.
QByteArray makeVerifier();
/// The S256 challenge of a verifier: base64url of its SHA-256, without padding.
QByteArray challengeFor(const QByteArray& verifier);
/// A fresh random `state` value for one authorization request.
QByteArray makeState();

} // namespace quillmark::pkce
