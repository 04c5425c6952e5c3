#pragma once

#include <QString>

namespace quillmark::website {

/// The product website's root address (a build setting), without a trailing slash.
QString root();
/// The account page: the root followed by "/account".
QString accountPage();
/// The top-up page: the root followed by "/topup".
QString topupPage();

} // namespace quillmark::website
