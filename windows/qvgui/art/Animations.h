#pragma once

class ArtWriter;

// The frames of the three animations: internet connection (182) and
// station (179), one frame per state, and the transfer direction (218):
// stills 4 (testing screen) and 9 (elsewhere), and the loops 5 to 8
// (testing), 10 to 13 (reading from the cartridge), 14 to 17 (writing to it).
void DrawAnimations(ArtWriter& writer);
