// The game's screens and the steps of a match, all working on the one GameState.
#pragma once

#include <cstdint>

// Logo for 3000 ms, then the title for 4000 ms.
void ShowTitle();

// The settings menu; returns when a match is asked for, ends the program on the quit key.
void RunSettingsMenu();
// Key map and credits until a key is waiting; the key is left for the menu.
void ShowInfoScreen();

// Starting values, the playing screen and the "Fight" blink.
void StartMatch();

enum class AimEnd { Fire, Leave };
// One player's aiming, from the turn start to Enter (Fire) or the quit key (Leave).
AimEnd AimTurn();
// The shot after Enter: flight, explosion, hand-over, hit test and, after a hit, the banner.
void EndTurn();
// The flight from the barrel tip to the landing below the ground line; false when the shell could
// never come down (no gravity) and its flight was ended off the screen.
bool FlyShot();
// Sets `hit` when the shell came down within 8 columns of either tank.
void CheckHit();

// One tank (body, tracks, three-line barrel); colour 0 erases it.
void DrawTank(int16_t centreX, double barrelAngle, int16_t colour);
// A burst of 10 to 19 rays of random colour, direction and length.
// Takes the whole 32-bit position, so a shell that came down far off the screen explodes there.
void DrawExplosion(int32_t x, int32_t y);
