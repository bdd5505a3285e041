#pragma once

/// \file
/// The head unit's system settings, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"

/// The head unit's system settings, in our stand-in for libKovServices. Include as
/// "services/systemsettings.h".
///
/// Every value is process-wide, readable from any thread and set by tests (or a demo host) with
/// the setters; reset() restores the defaults: navigation variant 1, no Chinese, Japanese/Korean
/// or Korean navigation. The navigation kinds are independent switches: the stand-in does not
/// derive them from the variant. A variant outside 1..7 is stored as given, so that users can
/// be shown one.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT SystemSettings
{
public:
    /// 1..7; which navigation system the car has (1 and 2 the proxy kind, 3 to 7 the controller).
    static int navigationVariant();
    /// Whether the navigation is the Chinese one (default false).
    static bool isChineseNavigation();
    /// Whether the navigation is the Japanese/Korean one (default false).
    static bool isJapanKoreaNavigation();
    /// Whether the navigation is the Korean one (default false).
    static bool isKoreaNavigation();

    /// Sets navigationVariant(), stored as given.
    static void setNavigationVariant(int variant);
    /// Sets isChineseNavigation().
    static void setChineseNavigation(bool on);
    /// Sets isJapanKoreaNavigation().
    static void setJapanKoreaNavigation(bool on);
    /// Sets isKoreaNavigation().
    static void setKoreaNavigation(bool on);
    /// Back to the defaults: variant 1, no Chinese, Japanese/Korean or Korean navigation.
    static void reset();

    /// How often navigationVariant() was asked since the last reset (tests).
    static int navigationVariantReads();

private:
    SystemSettings() = delete;
};
