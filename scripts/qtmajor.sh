# Sourced by the scripts: KOV_QT_MAJOR chooses the Qt they build against, 5 (the default) or 6.
# Each major has build folders of its own, named with its install's suffix (build-asan for Qt 5,
# build-asan-qt6 for Qt 6), so that both stay built side by side.
KOV_QT_MAJOR=${KOV_QT_MAJOR:-5}
case "$KOV_QT_MAJOR" in
  5) kov_suffix="" ;;
  6) kov_suffix=-qt6 ;;
  *)
    echo "$(basename "$0"): KOV_QT_MAJOR is '$KOV_QT_MAJOR': it must be 5 (the default) or 6" >&2
    exit 2
    ;;
esac
export KOV_QT_MAJOR
