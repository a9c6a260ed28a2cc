// Msvm_ConcreteJob instances that advance over the clock, finish, and disappear.
#pragma once

#include "platform/clock/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class CimStore;
class Host;

/// How a job ends when it fails.
struct JobFailure {
    std::uint16_t ErrorCode = 32768;
    std::string ErrorDescription;
    std::string ErrorSummaryDescription;
};

/// What a provider asks of a new job.
struct JobRequest {
    std::string Namespace;
    std::uint16_t JobType = 0;
    std::string Caption;
    std::string Description;
    /// The time from start to the end state.
    // Assumption: half a second of the clock's time unless the provider says otherwise; jobs
    // start in JobState 4 (Running).
    std::chrono::milliseconds Duration{std::chrono::milliseconds(500)};
    /// Paths of the elements the job affects (linked by Msvm_AffectedJobElement).
    std::vector<std::string> AffectedElements;
    /// Runs under the world's lock when the job completes successfully, before JobState 7.
    std::function<void(Host&)> OnCompleted;
    /// Set: the job ends in JobState 10 with these errors instead.
    std::optional<JobFailure> Failure;
};

/// The jobs of one host. Not thread-safe: the world's lock guards it. The job instances live
/// in their namespace's store; this keeps their timetable.
class Jobs {
public:
    /// How long a finished job stays before it is removed (TimeBeforeRemoval).
    static constexpr std::chrono::minutes kTimeBeforeRemoval{5};

    /// Writes a new Msvm_ConcreteJob (JobState 4, Running) to `store` and returns its path.
    std::string Start(CimStore& store, JobRequest request, clocktime::TimePoint now);

    /// Brings every job of the host to `now`: progress, completion (JobState 7, or 10 with
    /// ErrorCode, ErrorDescription and ErrorSummaryDescription), and removal of finished jobs
    /// and their Msvm_AffectedJobElement links after TimeBeforeRemoval.
    void Advance(Host& host, clocktime::TimePoint now);

private:
    struct Job {
        std::string Namespace;
        std::string RelPath;
        clocktime::TimePoint Started;
        clocktime::TimePoint Ends;
        std::function<void(Host&)> OnCompleted;
        std::optional<JobFailure> Failure;
        std::vector<std::string> AffectedElementLinks; // relative paths
        bool Finished = false;
    };
    void Finish(Host& host, CimStore& store, Job& job);
    std::vector<Job> jobs_;
};

} // namespace sim
