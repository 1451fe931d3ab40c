# The payload of NsisReplacementSetup.nsi: the program's folder as a newer
# version has it. Its Tarvek.exe and HeaderProgram.exe are the built ones
# with bytes added at the end (they still run), so that each differs from the
# file it replaces.
#   cmake -DTARVEK=<Tarvek.exe> -DPROGRAM=<HeaderProgram.exe> -DOUT=<folder> -P ReplacementPayload.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)
foreach(exe ${TARVEK} ${PROGRAM})
  get_filename_component(name ${exe} NAME)
  file(COPY_FILE ${exe} ${OUT}/${name})
  file(APPEND ${OUT}/${name} "\nversion 2 of ${name}\n")
endforeach()
file(WRITE ${OUT}/Settings.ini "[Program]\nversion=2\n")
file(WRITE ${OUT}/data/Readme.txt "The second version's readme.\n")
