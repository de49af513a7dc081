#pragma once
// The small platform layers in one include: haptics, the review service, tracking consent and the
// safe area. Each lives in its own header; the desktop and headless forms say what they cannot do.
#include "engine/platform/Haptics.h"
#include "engine/platform/ReviewService.h"
#include "engine/render/SafeArea.h"
#include "engine/platform/TrackingConsent.h"
