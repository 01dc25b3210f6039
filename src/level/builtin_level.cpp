/*
 * Holds the starting level as three constant tables and copies them into lists that the game can
 * change without touching the tables. The fill functions append to a list the caller already has;
 * the init functions make a new list with enough room and then append in the same way. Order is
 * kept, so a row's place in its table is its index in a new list. Inserting or moving a row
 * therefore changes what later code finds at a given index.
 */
#include "level/builtin_level.h"

#include <span>

// Every number is the row's exact f32, written in the shortest form that reads back to it.
const std::array<Wall, builtin_wall_count> builtin_walls = {{
    {{-50, 0}, {-50, 22}, 2.0f, 0.25f},
    {{-50, 22}, {-41, 22}, 2.0f, 0.25f},
    {{-31, 86}, {-31, 97}, 2.0f, 0.25f},
    {{-36, 82}, {-31, 86}, 2.0f, 0.25f},
    {{-36, 82}, {-41, 82}, 2.0f, 0.25f},
    {{-41, 82}, {-47, 82}, 2.0f, 0.25f},
    {{-47, 82}, {-52, 87}, 2.0f, 0.25f},
    {{-52, 87}, {-52, 95}, 2.0f, 0.25f},
    {{-52, 97}, {-52, 96}, 2.0f, 0.25f},
    {{-52, 97}, {-47, 102}, 2.0f, 0.25f},
    {{-31, 97}, {-36, 102}, 2.0f, 0.25f},
    {{-47, 102}, {-36, 102}, 2.0f, 0.25f},
    {{-47, 88}, {-44, 88}, 2.0f, 0.25f},
    {{-47, 96}, {-44, 96}, 2.0f, 0.25f},
    {{-38, 86}, {-35, 90}, 2.0f, 0.25f},
    {{-35, 90}, {-35, 97}, 2.0f, 0.25f},
    {{23, 39}, {23, 53}, 2.5999997f, 0.25f},
    {{23, 39}, {33, 39}, 2.5999997f, 0.25f},
    {{83, 37}, {89, -4}, 11.599993f, 0.25f},
    {{81, 40}, {76, 44}, 11.999992f, 0.25f},
    {{73, 44}, {73, 44}, 12.799992f, 0.25f},
    {{89, -12}, {89, -12}, 6.5999975f, 0.25f},
}};

// The two corners come in either order: row 3 runs from (90, 132) to (84, 127), and rows 10 to 13
// have the same x twice. Code that reads them must not take the first corner as the smaller. The
// count is declared apart from the rows, so both change together: too many rows fail to compile,
// while too few are padded with default ones.
const std::array<Platform, builtin_platform_count> builtin_platforms = {{
    {{24, -414}, {30, -406}, 0.2f, 0.25f},
    {{100, 127}, {111, 138}, 5.399999f, 0.25f},
    {{24, 44}, {29, 48}, 1.6f, 0.25f},
    {{90, 132}, {84, 127}, 5.399999f, 0.25f},
    {{23, 50}, {29, 53}, 2.2f, 0.25f},
    {{25, 59}, {32, 64}, 2.2f, 0.25f},
    {{25, 65}, {20, 71}, 2.2f, 0.25f},
    {{29, 79}, {34, 82}, 2.2f, 0.25f},
    {{23, 95}, {27, 91}, 2.2f, 0.25f},
    {{35, 97}, {43, 107}, 2.8000004f, 0.25f},
    {{31, 40}, {31, 44}, 0.6f, 0.25f},
    {{30, 40}, {30, 44}, 0.8f, 0.25f},
    {{32, 40}, {32, 44}, 0.40000004f, 0.25f},
    {{33, 44}, {33, 40}, 0.20000003f, 0.25f},
    {{62, 100}, {72, 108}, 4.8f, 0.25f},
    {{84, 138}, {90, 133}, 4.6f, 0.25f},
    {{78, 133}, {83, 138}, 4.0000005f, 0.25f},
    {{67, 138}, {63, 132}, 3.0000005f, 0.25f},
    {{29, 44}, {24, 40}, 1.0f, 0.25f},
    {{101, 39}, {109, 47}, 5.399999f, 0.25f},
    {{96, 6}, {82, -3}, 6.399998f, 0.25f},
    {{85, 20}, {82, 22}, 7.799997f, 0.25f},
    {{84, 24}, {81, 26}, 8.399997f, 0.25f},
    {{83, 26}, {81, 28}, 8.999996f, 0.25f},
    {{84, 14}, {81, 19}, 9.799995f, 0.25f},
    {{71, 11}, {48, 28}, 11.199994f, 0.25f},
    {{71, 29}, {69, 30}, 11.199994f, 0.25f},
}};

// Parallelograms 6 and 8 get their models at start-up, after the list is filled.
const std::array<Parallelogram, builtin_parallelogram_count> builtin_parallelograms = {{
    {{25.4f, 9.75f, 5.4749584f}, {2.0f, 0.0f, 0.0f}, {0.0f, -2.5f, 0.0f}, {0.0f, 0.0f, 0.25f}, -1,
     StickMode::none, 0x3f},
    {{18.75f, 33.0f, 3.8875f}, {-1.75f, 0.0f, -1.0300766f}, {0.0f, 1.75f, 0.0f}, {0.0f, 0.0f, 0.25f}, -1,
     StickMode::none, 0x3e},
    {{25.1875f, 21.75f, 5.25f}, {2.5f, 0.0f, 0.0f}, {0.0f, -2.25f, 0.0f}, {0.0f, 0.0f, 0.25f}, -1,
     StickMode::none, 0x3f},
    {{25.1875f, 24.0f, 5.25f}, {2.5f, 0.0f, 0.0f}, {0.0f, -2.25f, 0.0f}, {0.0f, 0.0f, 0.25f}, -1,
     StickMode::none, 0x3f},
    {{13.16178f, 26.675673f, 3.2143948f}, {1.7411525f, -1.5480543f, 0.9066043f},
     {-1.4005212f, -1.3937463f, 0.30986702f}, {0.0f, 0.0f, 0.22974005f}, -1, StickMode::none, 0x3f},
    {{17.8125f, 28.868805f, 4.6267524f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 4.064297f, -1.2425799f},
     {0.0f, 0.0f, 0.23907632f}, -1, StickMode::none, 0x3f},
    {{20.448303f, 2.240422f, 6.4349203f}, {2.5878043f, 7.964446f, 3.14186f}, {0.0f, 0.0f, -0.2616967f},
     {2.139882f, -0.69529176f, 0.0f}, -1, StickMode::none, 0x3f},
    {{21.713568f, 2.805739f, 10.342364f}, {0.31313956f, -2.16192f, 0.5390272f},
     {-0.99026823f, -0.13503951f, 0.033669144f}, {0.0f, 0.060480356f, 0.24257402f}, -1, StickMode::none, 0x3f},
    {{-5.25f, 1.5f, 0.0f}, {0.0f, -2.5f, 0.0f}, {-2.75f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.570032f}, -1,
     StickMode::none, 0x3f},
}};

// Appends every row in order, stopping at the first append that fails.
template <class T>
static base::Status appendRows(base::List<T>& list, std::span<const T> rows) {
    // TRY leaves the function on the first error and nothing is undone, so a failure on the third
    // row leaves the first two in the list.
    for (const T& row : rows) TRY(list.append(row));
    return {};
}

// A list of exactly the rows' number, then the rows copied in.
template <class T>
static base::Result<base::List<T>> initRows(base::Allocator allocator, std::span<const T> rows) {
    // Asking for the full number up front means the appends below have their room already and need
    // not grow the list.
    TRY_ASSIGN(base::List<T> list, base::List<T>::initCapacity(allocator, rows.size()));
    TRY(appendRows(list, rows));
    // Ownership passes to the caller, who must release the list; playGame registers that right
    // after each call.
    return list;
}

// The list is not cleared first: if it already holds two walls, row 0 lands at index 2. Wall is
// named explicitly because the compiler cannot deduce it through the conversion from array to
// span.
base::Status fillBuiltinWalls(base::List<Wall>& walls) { return appendRows<Wall>(walls, builtin_walls); }

base::Status fillBuiltinPlatforms(base::List<Platform>& platforms) {
    return appendRows<Platform>(platforms, builtin_platforms);
}

// Start from an empty list where the model indices matter: with one entry already present, row 6
// would land at index 7.
base::Status fillBuiltinParallelograms(base::List<Parallelogram>& parallelograms) {
    return appendRows<Parallelogram>(parallelograms, builtin_parallelograms);
}

// Each call gives a separate copy, so edits to one list reach neither the table nor a list made
// later.
base::Result<base::List<Wall>> initBuiltinWalls(base::Allocator allocator) {
    return initRows<Wall>(allocator, builtin_walls);
}

// The allocator must outlive the list. playGame sets it up before the lists and, since releases
// run in reverse, shuts it down after them.
base::Result<base::List<Platform>> initBuiltinPlatforms(base::Allocator allocator) {
    return initRows<Platform>(allocator, builtin_platforms);
}

// playGame passes this list to addPrismModel and addTurretModel afterwards, so it has to be filled
// before the models are made.
base::Result<base::List<Parallelogram>> initBuiltinParallelograms(base::Allocator allocator) {
    return initRows<Parallelogram>(allocator, builtin_parallelograms);
}
