/*
 * Registers the primitive item types, then ties four type names to factories for their
 * controllers.
 */
#include "lumenkraft/package/LKCorePackage.h"

#include "lumenkraft/controllers/LKMouseTrackerController.h"
#include "lumenkraft/controllers/LKTextInputController.h"
#include "lumenkraft/controllers/LKVerticalScrollBarController.h"

namespace {

// The lambda's return type is spelled out as the base pointer, so every controller type gives the
// same signature. Controller must derive from CLKItemController and have a default constructor.
template <typename Controller>
LKControllerFactory ControllerFactory()
{
    return LKControllerFactory::FromFunction([]() -> Core::CLKItemController* { return new Controller; });
}

}  // namespace

void CLKCorePackage::Load()
{
    RegisterPrimitiveItemTypes();
    // An item made by one of these names carries the controller of the same name.
    RegisterControllerType("MouseArea", ControllerFactory<Core::CLKMouseAreaController>());
    RegisterControllerType("MouseTracker", ControllerFactory<Core::CLKMouseTrackerController>());
    RegisterControllerType("TextInput", ControllerFactory<Core::CLKTextInputController>());
    RegisterControllerType("VerticalScrollBar", ControllerFactory<Core::CLKVerticalScrollBarController>());
}
