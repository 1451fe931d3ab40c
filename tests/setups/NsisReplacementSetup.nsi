; An update made with a real installer tool (NSIS): it puts every file of
; the payload folder (PAYLOAD, given to makensis) into the folder that /D=
; names, as a product's setup replaces the product's files. A file it
; cannot replace it keeps, as NSIS does in silent mode.
Unicode true
Name "Tarvek replacement test"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$TEMP\TarvekReplacementDefault"
Page directory
Page instfiles

Section
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}/*"
SectionEnd
