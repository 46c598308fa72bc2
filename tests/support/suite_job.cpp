// Linked into every suite on Windows: the suite runs in a job object that ends its processes
// when its last handle closes, which the system does when the suite ends, however it ends. So
// a suite that crashes leaves no catalogue server or simulated hdc behind to hold ctest's pipe
// for the whole time-out.
#include <windows.h>

namespace {

struct SuiteJob {
    SuiteJob() {
        HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (!job) return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        // The handle is left open on purpose: it lives as long as the suite.
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
            !AssignProcessToJobObject(job, GetCurrentProcess())) {
            CloseHandle(job);
        }
    }
};

const SuiteJob suite_job;

}  // namespace
