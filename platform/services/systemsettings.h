// The head unit's system settings, in our stand-in for libKovServices. Include as
// "services/systemsettings.h".
//
// Every value is process-wide, readable from any thread and set by tests (or a demo host) with
// the setters; reset() restores the defaults: navigation variant 1, no Chinese, Japanese/Korean
// or Korean navigation. The navigation kinds are independent switches: the stand-in does not
// derive them from the variant. A variant outside 1..7 is stored as given, so that users can
// be shown one.
#pragma once

#include "services/kovservices_export.h"

class KOVSERVICES_EXPORT SystemSettings
{
public:
    // 1..7; which navigation system the car has (1 and 2 the proxy kind, 3 to 7 the controller).
    static int navigationVariant();
    static bool isChineseNavigation();
    static bool isJapanKoreaNavigation();
    static bool isKoreaNavigation();

    static void setNavigationVariant(int variant);
    static void setChineseNavigation(bool on);
    static void setJapanKoreaNavigation(bool on);
    static void setKoreaNavigation(bool on);
    static void reset();

    // How often navigationVariant() was asked since the last reset (tests).
    static int navigationVariantReads();

private:
    SystemSettings() = delete;
};
