#pragma once
// Registers every writer this program has, with its settings and traits, by
// export type. The program, the tests and the benchmarks call it once at
// start (again is harmless: a registration replaces the earlier one), before
// they create projects, ask the export-type predicates or run an export.
//
// Adding a writer library: give it one function that registers its writers
// (see CoreDataWriter.h), add that function to the list in Writers.cpp and
// the library to tw_writers in CMakeLists.txt. Nothing else names it.
//
// Threads: call it before any worker starts; the registry it fills may then
// be read from any thread.

void RegisterAllWriters();
