#pragma once
// The small platform layers in one include: haptics, the review service, tracking consent and the
// safe area. Each lives in its own header; the desktop and headless forms say what they cannot do.
#include "engine/Haptics.h"
#include "engine/ReviewService.h"
#include "engine/SafeArea.h"
#include "engine/TrackingConsent.h"
