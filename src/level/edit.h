#pragma once
// The operations with which the editor changes the object it holds, and the
// three build sizes that new objects take. Each changes its arguments in place;
// none allocates, keeps state or fails. Limits clamp after the step.

#include "level/types.h"

// Raises the build size of the given build type.
void growBuildSize(float& wall_height, float& platform_z, float& parallelogram_z, BuildType build_type);
// Lowers the build size of the given build type.
void shrinkBuildSize(float& wall_height, float& platform_z, float& parallelogram_z, BuildType build_type);
// Copies the build size of the object's own kind into it; platform_z is the slab's underside.
void applyBuildSizes(LevelObject& object, float wall_height, float platform_z, float parallelogram_z);

// Moves on the floor plane: up +X, down -X, right -Y, left +Y.
void editMoveUp(LevelObject& object);
void editMoveDown(LevelObject& object);
void editMoveRight(LevelObject& object);
void editMoveLeft(LevelObject& object);

// Raises a wall's top, a platform's slab or a parallelogram's origin.
void editGrow(LevelObject& object);
void editShrink(LevelObject& object);

// Turns a parallelogram about its centre by the rotation matrix (no translation).
void rotateParallelogram(Parallelogram& parallelogram, Matrix rotation);

// One-degree turns of a parallelogram about the world axes; walls and platforms stay.
void editRotateZPos(LevelObject& object);
void editRotateZNeg(LevelObject& object);
void editRotateXNeg(LevelObject& object);
void editRotateXPos(LevelObject& object);
void editRotateYNeg(LevelObject& object);
void editRotateYPos(LevelObject& object);

// Thickness: a wall's or platform's thickness, a parallelogram's side3 length.
void editThinner(LevelObject& object);
void editThicker(LevelObject& object);

// Switches the parallelogram face with this outward normal on or off; a normal
// of no face (the box was turned since the pick) toggles nothing.
void editToggleSide(LevelObject& object, Vector3 normal);

// Stands the side across the most nearly horizontal pair of faces upright; does
// nothing when that would leave a side without length or turn the box inside out.
void editAlignVertical(LevelObject& object);
