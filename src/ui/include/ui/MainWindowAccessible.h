#pragma once
// The main window as assistive technology sees it.

// Registers the factory that makes the main window a frame (role Window) for screen readers;
// Qt gives a plain top-level QWidget the role Client, which AT-SPI calls a filler. Safe to
// call often.
void installMainWindowAccessible();
