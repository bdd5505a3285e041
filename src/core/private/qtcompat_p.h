// The one place where the libraries' code differs between Qt 5.15 and Qt 6: each difference is a
// small function or alias here, so that no other source asks QT_VERSION. Only forms that Qt 5.15
// and Qt 6.4 spell differently belong here; a form both spell alike is written directly.
#pragma once

#include <QtGlobal>

namespace Kov {
namespace QtCompat {

} // namespace QtCompat
} // namespace Kov
