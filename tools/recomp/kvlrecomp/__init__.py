"""The generator's stages, one module each, in the order a run takes them:

load      the LoROM image and the range configuration files
decode    the opcode facts of snes/op816_table.def; one instruction at a time
trace     M/X tracing of one compiled variant from its entry; block starts
blocks    block cutting, block order and each block's cycle charge
emit      C++ of instructions (a table of emitters by instruction class),
          bodies, wrappers, void aliases and the code files
tables    dispatch and guard tables, the program-module record, stats
generate  runs the stages over every entry and checks the configuration

recomp.py beside the package is the command line. CONFIG.md lists which
emitter writes each rule of the routine template.
"""
