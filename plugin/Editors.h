// The host editors of both faces: installed before the first plug-in object is made.
#pragma once

void installEditors();
