#pragma once
// The in-app review service: request the review flow (completes later with review information or an
// error), then launch it with that information (completes later with an error code). Operations
// complete on the first poll() after they were made, never inside the call that made them, so the
// caller always waits at least one frame as it would for a real store. On this desktop build there is
// no store that can show a rating card: every request fails with PlayStoreNotFound.
// Main thread only.
#include <memory>
#include <vector>

namespace eng {

enum class ReviewError { NoError, PlayStoreNotFound, ServiceUnavailable, InvalidRequest, InternalError };

// "NoError", "PlayStoreNotFound", "ServiceUnavailable", "InvalidRequest", "InternalError".
const char* toString(ReviewError e);

// What a successful request yields; it serves one launch.
struct ReviewInfo {
  long id = 0;
};

class ReviewService {
 public:
  class Operation {
   public:
    bool isDone() const { return done_; }
    // NoError until done; then the outcome.
    ReviewError error() const { return error_; }
    // A request's review information: set only when it is done with NoError.
    std::shared_ptr<const ReviewInfo> info() const { return info_; }

   private:
    friend class ReviewService;
    bool done_ = false;
    bool isLaunch_ = false;
    ReviewError error_ = ReviewError::NoError;
    std::shared_ptr<const ReviewInfo> info_;
    std::shared_ptr<const ReviewInfo> launchWith_;
  };

  static ReviewService& global();

  std::shared_ptr<Operation> requestReviewFlow();
  // A launch without information from a successful request fails with InvalidRequest.
  std::shared_ptr<Operation> launchReviewFlow(std::shared_ptr<const ReviewInfo> info);
  // Once per frame, by the engine: completes every operation pending since before this call.
  void poll();

  size_t pendingCount() const { return pending_.size(); }

  // Hooks for tests and a future store backend: the outcomes of later requests and launches.
  // Defaults are this platform's truth: PlayStoreNotFound for both.
  void setOutcomesForTesting(ReviewError request, ReviewError launch);
  // Back to the platform's outcomes, nothing pending (tests).
  void reset();

 private:
  std::shared_ptr<Operation> enqueue(std::shared_ptr<Operation> op);

  std::vector<std::shared_ptr<Operation>> pending_;
  ReviewError requestOutcome_ = ReviewError::PlayStoreNotFound;
  ReviewError launchOutcome_ = ReviewError::PlayStoreNotFound;
  long nextInfoId_ = 1;
};

}  // namespace eng
