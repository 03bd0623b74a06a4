#pragma once

#include <chrono>

#include <QStringList>

#include "tests/support/holdgate.h"
#include "transferphotos/jobs/tfimportworker.h"

// Holds the worker's copies of some sources at the start (HoldGate),
// installed as the workers' produce hook (the way of every file the photo
// engine does not copy itself: videos, pictures that are no JPEG) for the
// life of the gate. When the gate goes it lets every copy go and removes
// the hook, so a check that fails never leaves a worker stuck.
class ProduceGate : public HoldGate
{
public:
    explicit ProduceGate(const QStringList &heldSources, std::chrono::seconds patience = std::chrono::seconds(10))
        : HoldGate([heldSources](const QString &source) { return heldSources.contains(source); }, patience)
    {
        const auto held = hook();
        tfimportworker::setProduceHook([held](const ImportTask &task) { held(task.photo.url); });
    }
    ~ProduceGate()
    {
        release();
        tfimportworker::setProduceHook(nullptr);
    }
};
