#pragma once

#include "lumenkraft/package/LKPackage.h"

// A package loaded from its folder: scripts below "Scripts", images and atlases below "Images".
class CLKGenericPackage : public CLKPackage {
public:
    // Types first, then scripts, images and controller types; subclasses add their own in the steps.
    void Load() override;

    virtual void RegisterItemTypes() {}
    virtual void LoadScripts();
    virtual void LoadImages();
    virtual void RegisterControllerTypes() {}

protected:
    CTString m_scriptsFolder = "Scripts";
    CTString m_imagesFolder = "Images";
    CTString m_cursorsFolder = "Cursors";
};
