#!/usr/bin/env bash
# Builds tolvane-wmi and lists the VMs of each host of the built-in demo world.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target tolvane-wmi >/dev/null
tool=build/default/tools/tolvane-wmi

# Each demo host with the namespace of its Hyper-V generation.
hosts=("HV-OLD01 root\\virtualization"
       "HV-2012A root\\virtualization\\v2"
       "HV-2012R2 root\\virtualization\\v2"
       "HV-2016 root\\virtualization\\v2"
       "HV-LAB09 root\\virtualization\\v2")
query="SELECT ElementName, EnabledState FROM Msvm_ComputerSystem WHERE Description = 'Microsoft Virtual Machine'"

for entry in "${hosts[@]}"; do
    read -r host namespace <<<"$entry"
    echo "=== $host ($namespace)"
    # A host that is switched off answers with the WMI error; the demo goes on.
    "$tool" --host "$host" --namespace "$namespace" "$query" || true
done
