#pragma once

#include <QString>

namespace quillmark::gateway {

/// An unsigned Google ID token (`alg` "none", empty signature) for `email`, issued to the OAuth
/// client `audience` and valid for an hour: what the identity platform's emulator accepts in
/// place of one Google signed. For local sign-in and tests only.
QString unsignedIdToken(const QString& email, const QString& audience);

} // namespace quillmark::gateway
