// Places in the wizard's step list that the detection and selection steps
// send the dialog to.
#pragma once

enum SelectionStepIndex
{
    STEP_COM_PORT = 1,
    STEP_DETECT = 2,
    STEP_NOT_FOUND = 3,
    STEP_HARDWARE = 4,
    STEP_VIDEO_OPTIONS = 5,
    STEP_COMPONENTS = 6,
    STEP_FIRST_UPGRADE = 7,
    STEP_LAST_UPGRADE = 17
};
