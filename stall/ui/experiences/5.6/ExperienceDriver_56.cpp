#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

CExperienceDriver_56::CExperienceDriver_56()
    : CFirstScreenExperienceDriver("Empty", "Exp56EmptyScreen", "Experience Driver 5.6")
{}
