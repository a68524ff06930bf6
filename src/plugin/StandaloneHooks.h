#pragma once

/** Set by start-up code that only the Standalone application links; called on the message thread
    each time the processor is made, so that the Standalone can watch its audio device. */
extern void (*standaloneProcessorCreated)();
