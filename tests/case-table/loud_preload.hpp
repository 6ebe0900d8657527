// What the library libloud_preload.so writes to each output stream when it
// is loaded (loud_preload.cpp), for the case table to look for.
#pragma once

constexpr char loud_preload_message[] = "loud_preload loaded\n";
