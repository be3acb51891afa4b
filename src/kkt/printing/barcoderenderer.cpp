#include "kkt/printing/barcoderenderer.h"

#include <atomic>

namespace Printing {

namespace {
// Written on the GUI thread, read by renderings on worker threads.
std::atomic<IBarcodeRenderer *> registeredBarcodeRenderer{nullptr};
} // namespace

void BarcodeRendererRegistry::setRenderer(IBarcodeRenderer *renderer)
{
    registeredBarcodeRenderer.store(renderer, std::memory_order_release);
}

IBarcodeRenderer *BarcodeRendererRegistry::renderer()
{
    return registeredBarcodeRenderer.load(std::memory_order_acquire);
}

} // namespace Printing
