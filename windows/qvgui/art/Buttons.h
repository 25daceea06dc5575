#pragma once

class ArtWriter;

// Every picture button, each in an up ("U") and a pressed ("D") state.
void DrawButtons(ArtWriter& writer);
