/*
 * Generates the program's entry point, which hands control to JUCE's application loop.
 */
#include "VexaRemoteAppApplication.h"

START_JUCE_APPLICATION(VexaRemoteAppApplication)
