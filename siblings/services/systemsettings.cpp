/*
 * Holds the settings as separate process-wide atomics, so each getter and setter works without a
 * lock. No value is checked or derived from another, and a caller reading several of them gets no
 * common snapshot.
 */
#include "services/systemsettings.h"

#include <atomic>

namespace {

constexpr int DefaultNavigationVariant = 1;

std::atomic<int> s_variant{DefaultNavigationVariant};
std::atomic<int> s_variantReads{0};
std::atomic<bool> s_chinese{false};
std::atomic<bool> s_japanKorea{false};
std::atomic<bool> s_korea{false};

} // namespace

int SystemSettings::navigationVariant()
{
    // Counted here only; the three navigation switches leave the counter alone.
    ++s_variantReads;
    return s_variant.load();
}

bool SystemSettings::isChineseNavigation() { return s_chinese.load(); }
bool SystemSettings::isJapanKoreaNavigation() { return s_japanKorea.load(); }
bool SystemSettings::isKoreaNavigation() { return s_korea.load(); }

void SystemSettings::setNavigationVariant(int variant) { s_variant.store(variant); }
void SystemSettings::setChineseNavigation(bool on) { s_chinese.store(on); }
void SystemSettings::setJapanKoreaNavigation(bool on) { s_japanKorea.store(on); }
void SystemSettings::setKoreaNavigation(bool on) { s_korea.store(on); }

void SystemSettings::reset()
{
    // Stored one by one, so a concurrent reader can see some defaults beside older values.
    s_variant.store(DefaultNavigationVariant);
    s_variantReads.store(0);
    s_chinese.store(false);
    s_japanKorea.store(false);
    s_korea.store(false);
}

int SystemSettings::navigationVariantReads() { return s_variantReads.load(); }
