#pragma once

// The settings of the frame-image layer. Frames are farm data written by any user's job, so
// their headers are not trusted with the program's memory.

#include "config/ConfigDefinition.h"
#include "util/Constants.h"

// clang-format off

inline const ConfigDefinition UI_IMAGE_MAX_PIXELS{
    CONFIG_AREA_UI, QStringLiteral("Images"), QStringLiteral("UI_IMAGE_MAX_PIXELS"),
    QStringLiteral("Largest frame (pixels)"),
    QStringLiteral("Frames whose header claims more pixels than this are shown as a warning instead of being decoded"),
    16384 * 16384, 0, false};

inline const ConfigDefinition UI_IMAGE_CACHE_MB{
    CONFIG_AREA_UI, QStringLiteral("Images"), QStringLiteral("UI_IMAGE_CACHE_MB"),
    QStringLiteral("Decoded frames kept per image category (MB)"),
    QStringLiteral("Beyond this the least recently shown frames of the category are dropped and decoded again when needed"),
    2048, 1, false};

// clang-format on

// clang-format off

inline const ConfigDefinition UI_PREVIEW_READ_AHEAD_FRAMES{
    CONFIG_AREA_UI, QStringLiteral("Images"), QStringLiteral("UI_PREVIEW_READ_AHEAD_FRAMES"),
    QStringLiteral("Frames decoded ahead while playing"),
    QStringLiteral("While the preview plays, this many frames after the one on screen are decoded in the background"),
    32, 2, false};

inline const ConfigDefinition UI_PREVIEW_READ_AHEAD_MB{
    CONFIG_AREA_UI, QStringLiteral("Images"), QStringLiteral("UI_PREVIEW_READ_AHEAD_MB"),
    QStringLiteral("Memory for frames decoded ahead (MB)"),
    QStringLiteral("The frames decoded ahead of the preview's play head never hold more than this"),
    512, 3, false};

// clang-format on
