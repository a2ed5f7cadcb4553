#pragma once
// Registers the writers of the engine library by export type (see the
// registry in CoreDataWriter.h), and the settings of the types whose writers
// live in other libraries. RegisterAllWriters (src/writers/Writers.h) calls
// it first, before the registration functions of the other writer libraries.

void RegisterEngineDataWriters();
