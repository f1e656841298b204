# Each batch of files tallied by zendrel, and the batches' listings joined.


rule tally_batch:
    output:
        f"{OUT}/batches/{{batch}}.tsv",
    log:
        f"{OUT}/logs/tally_batch/{{batch}}.log",
    benchmark:
        f"{OUT}/benchmarks/tally_batch/{{batch}}.tsv"
    params:
        files=batch_files,
        tallysets=f"{OUT}/tallysets",
        on_error=SETTINGS.on_error,
    threads: batch_threads(SETTINGS.threads, workflow.cores if workflow.run_local else None, len(BATCHES))
    resources:
        mem_mb=SETTINGS.batch_mem_mb,
        runtime=SETTINGS.batch_runtime,
        **SITE_RESOURCES,
    conda:
        "../envs/python.yaml"
    script:
        "../scripts/tally_batch.py"


rule gather_listings:
    input:
        [f"{OUT}/batches/{batch_id}.tsv" for batch_id in BATCHES],
    output:
        files=f"{OUT}/files.tsv",
        skipped=f"{OUT}/skipped.tsv",
    log:
        f"{OUT}/logs/gather_listings.log",
    benchmark:
        f"{OUT}/benchmarks/gather_listings.tsv"
    conda:
        "../envs/python.yaml"
    script:
        "../scripts/gather_listings.py"
