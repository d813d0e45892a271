// The program block: start-up, the main loop, shut-down. Runs on whatever
// backend Platform::SetBackend chose; returns the exit code.
#pragma once

extern unsigned char PressedKey;

// One iteration of the main loop.
void MainLoopPass();

int RingshotMain();

// The program block's variables as at program start.
void ResetProgramBlock();
