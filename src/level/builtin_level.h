#pragma once
// The level every run starts from: three constant tables, loaded in table order.

#include <array>
#include <cstddef>

#include "base/allocator.h"
#include "base/list.h"
#include "base/result.h"
#include "level/types.h"

inline constexpr size_t builtin_wall_count = 22;
inline constexpr size_t builtin_platform_count = 27;
inline constexpr size_t builtin_parallelogram_count = 9;

// A row's position is the object's index in its list at start-up.
extern const std::array<Wall, builtin_wall_count> builtin_walls;
extern const std::array<Platform, builtin_platform_count> builtin_platforms;
extern const std::array<Parallelogram, builtin_parallelogram_count> builtin_parallelograms;

// Appends the rows in table order; cannot fail once the list has room for them all.
base::Status fillBuiltinWalls(base::List<Wall>& walls);
base::Status fillBuiltinPlatforms(base::List<Platform>& platforms);
base::Status fillBuiltinParallelograms(base::List<Parallelogram>& parallelograms);

// A list with capacity exactly the row count, filled with the rows.
base::Result<base::List<Wall>> initBuiltinWalls(base::Allocator allocator);
base::Result<base::List<Platform>> initBuiltinPlatforms(base::Allocator allocator);
base::Result<base::List<Parallelogram>> initBuiltinParallelograms(base::Allocator allocator);
