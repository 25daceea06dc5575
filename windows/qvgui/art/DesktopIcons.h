#pragma once

class ArtWriter;

// The icons that desktops show for the program (example.tollwick.Quorva) and
// its files (cartridge images, content scripts), at the usual sizes.
void DrawDesktopIcons(ArtWriter& writer);
