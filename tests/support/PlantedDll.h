#pragma once
// What PlantedDll.dll and the tests that plant it share: the marker it leaves
// beside itself in every process that loads it, "<its path>.<pid>.loaded".

inline constexpr wchar_t kPlantedMarkerSuffix[] = L".loaded";
