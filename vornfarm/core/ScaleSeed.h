#pragma once

#include <functional>

#include "SimulatedWorkers.h"

namespace vornfarm {

class Model;
class Scheduler;

// A big farm for load: N jobs of 1-20 frames (95% complete, 3% running, 2% pending or
// failed) on M workers. Jobs that finished before the start leave no logs or images.
class ScaleSeed
{
public:
    // Workers 1..count-1 beside the local one.
    static void addWorkers(Model& model, int count, const SimulatedWorkers::Naming& naming);
    // progress, when given, hears of every tenth of the jobs.
    static void addJobs(Model& model, Scheduler& scheduler, int count,
                        const std::function<void(int done, int total)>& progress = {});
};

} // namespace vornfarm
