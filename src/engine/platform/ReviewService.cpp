/*
 * Queues review requests and launches as shared Operation objects and completes them in poll(). A
 * caller keeps the returned handle and watches isDone(); a finished request's info() is what it
 * then passes to launchReviewFlow.
 */
#include "engine/platform/ReviewService.h"

namespace eng {

const char* toString(ReviewError e) {
  switch (e) {
    case ReviewError::NoError: return "NoError";
    case ReviewError::PlayStoreNotFound: return "PlayStoreNotFound";
    case ReviewError::ServiceUnavailable: return "ServiceUnavailable";
    case ReviewError::InvalidRequest: return "InvalidRequest";
    case ReviewError::InternalError: return "InternalError";
  }
  return "Unknown";
}

ReviewService& ReviewService::global() {
  static ReviewService s;
  return s;
}

std::shared_ptr<ReviewService::Operation> ReviewService::enqueue(std::shared_ptr<Operation> op) {
  // The queue shares ownership, so an operation still completes if the caller drops its handle.
  pending_.push_back(op);
  return op;
}

std::shared_ptr<ReviewService::Operation> ReviewService::requestReviewFlow() {
  return enqueue(std::make_shared<Operation>());
}

std::shared_ptr<ReviewService::Operation> ReviewService::launchReviewFlow(std::shared_ptr<const ReviewInfo> info) {
  auto op = std::make_shared<Operation>();
  op->isLaunch_ = true;
  op->launchWith_ = std::move(info);
  return enqueue(op);
}

void ReviewService::poll() {
  // Taken out first: an operation made while completing these waits for the next poll.
  std::vector<std::shared_ptr<Operation>> due;
  due.swap(pending_);
  for (auto& op : due) {
    if (op->isLaunch_) {
      // Outcomes are read here, not when the operation was made, so a setOutcomesForTesting call
      // in between affects operations already waiting. A launch with null information gets
      // InvalidRequest whatever the configured outcome.
      op->error_ = op->launchWith_ ? launchOutcome_ : ReviewError::InvalidRequest;
      op->launchWith_.reset();
    } else {
      op->error_ = requestOutcome_;
      if (requestOutcome_ == ReviewError::NoError) {
        auto info = std::make_shared<ReviewInfo>();
        info->id = nextInfoId_++;
        op->info_ = std::move(info);
      }
    }
    op->done_ = true;
  }
}

void ReviewService::setOutcomesForTesting(ReviewError request, ReviewError launch) {
  requestOutcome_ = request;
  launchOutcome_ = launch;
}

void ReviewService::reset() {
  // Dropped operations never become done, so a caller still holding one would wait forever. The id
  // counter is not rewound.
  pending_.clear();
  requestOutcome_ = ReviewError::PlayStoreNotFound;
  launchOutcome_ = ReviewError::PlayStoreNotFound;
}

}  // namespace eng
